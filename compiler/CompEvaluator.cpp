/*
 * Folds constant expressions by running them: operands are pushed into a byte code list,
 * translated by the platform's code generator, linked into an executable image and run on a small
 * instance data block, from which the result is read back as a new constant. TConstantEvaluator
 * keeps linked images keyed by their code, so a repeated operation skips the linking. Idle
 * evaluators wait in a bounded, locked pool, and TLentEvaluator carries one of them for a caller
 * until it is destroyed. The byte code list decides about reuse: a successful evaluation leaves it
 * empty, and an evaluator whose list still holds code is not pooled again.
 */
#include "compiler/CompEvaluator.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "compiler/CompCodeClasses.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "general/GenUtils.h"
#include "general/OrvaneSystem.h"
#include "general/HugeFPU.h"
#include "general/HugeMath.h"

namespace {

// Holds the installed maker in a function-local static, so it has its default even when asked for
// during static initialization. The reference lets SetConstantEvaluatorMaker overwrite it.
TConstantEvaluatorMaker& InstalledMaker() {
  static TConstantEvaluatorMaker Maker = &MakeConstantEvaluator;
  return Maker;
}

// The constant of ResultType in the configuration's precision holding the
// value at Data.
std::unique_ptr<TConstant> ReadResult(TVariableType ResultType, const TFloatConfiguration* Configuration,
                                      const uint8_t* Data) {
  TMaskedFPU Masked;
  const TFloatPrecision Precision = Configuration->GetPrecision();
  switch (ResultType) {
    case tyComplex:
      // The bytes at Data depend on the precision: two doubles, a TExtendedComplex, or a
      // THugeComplexRec that holds pointers to the two parts. Reading with another precision than
      // the code was generated for would misread them.
      if (Precision == fpDouble) {
        double Parts[2];
        std::memcpy(Parts, Data, sizeof(Parts));
        return std::make_unique<TDoubleComplexConstant>(Parts[0], Parts[1]);
      }
      if (Precision == fpExtended) {
        TExtendedComplex Parts;
        std::memcpy(&Parts, Data, sizeof(Parts));
        return std::make_unique<TExtendedComplexConstant>(Parts.Re, Parts.Im);
      } else {
        auto Result = std::make_unique<THugeComplexConstant>(Configuration->GetDigits(), 0.0L);
        THugeComplexRec Parts;
        std::memcpy(&Parts, Data, sizeof(Parts));
        // Assign copies the numbers themselves. Parts only points at values that belong to the
        // instance data, and Evaluate finalizes that data right after this function returns, so
        // the constant must not keep the pointers.
        Result->GetHugeComplexValue()->GetRe()->Assign(*Parts.Re);
        Result->GetHugeComplexValue()->GetIm()->Assign(*Parts.Im);
        return Result;
      }
    case tyFloat:
      if (Precision == fpDouble) {
        double Value;
        std::memcpy(&Value, Data, sizeof(Value));
        return std::make_unique<TDoubleFloatConstant>(Value);
      }
      if (Precision == fpExtended) {
        long double Value = 0;
        // An x87 extended value has 10 significant bytes, while sizeof(long double) is usually 12
        // or 16 because of padding. Copying sizeof(Value) would read bytes beyond the result.
        std::memcpy(&Value, Data, 10);
        return std::make_unique<TExtendedFloatConstant>(Value);
      } else {
        auto Result = std::make_unique<THugeFloatConstant>(Configuration->GetDigits());
        THugeFloatBase* Value;
        std::memcpy(&Value, Data, sizeof(Value));
        Result->GetHugeValue()->Assign(*Value);
        return Result;
      }
    case tyInt: {
      int32_t Value;
      std::memcpy(&Value, Data, sizeof(Value));
      return std::make_unique<TIntConstant>(Value);
    }
    case tyBool:
      // Only the first byte counts, and a nonzero value such as 1 or 255 is true.
      return std::make_unique<TBoolConstant>(Data[0] != 0);
    case tyColor: {
      TFloatColor Value;
      std::memcpy(&Value, Data, sizeof(Value));
      return std::make_unique<TColorConstant>(Value);
    }
    default:
      // Types without a case of their own get a constant made from 0; Data is not read for them.
      return CreateConstant(ResultType, Configuration, 0);
  }
}

}  // namespace

// Configuration is kept as a pointer and also handed to the allocators, the generator and the
// image, so it must outlive the evaluator. Throws when the platform has no generator or image
// class; MakeConstantEvaluator tests the same condition first and returns null instead.
TConstantEvaluator::TConstantEvaluator(TFloatConfiguration* Configuration) : FFloatConfiguration(Configuration) {
  const TPlatformCodeGeneratorClass* GeneratorClass = GetPlatformCodeGeneratorClass();
  const TExecutableCodeAssemblerClass* ImageClass = GetExecutableCodeAssemblerClass();
  if (GeneratorClass == nullptr || GeneratorClass->Create == nullptr || ImageClass == nullptr ||
      ImageClass->Create == nullptr)
    throw EInternalCompilerError("Constants cannot be folded without a code generator");
  FFractalVars = CreateFractalVars(Configuration);
  // A constructor that throws runs no destructor, so the raw FFractalVars has to be freed in the
  // handler. The members held by smart pointers clean up by themselves.
  try {
    ReplaceData(FDataSize);
    FByteCode = std::make_unique<TByteCodeList>();
    FConstantAllocator = std::make_unique<TConstantAllocator>(Configuration);
    FStorageAllocator = std::make_unique<TStorageAllocator>(Configuration);
    FCodeGenerator = GeneratorClass->Create(Configuration, FStorageAllocator.get(), cftNone);
    FPositionList = GetErrorManager()->NewPosList("");
    FCodeGenerator->SetPositionList(FPositionList.get());
    FExecutable = ImageClass->Create(Configuration);
  } catch (...) {
    DestroyFractalVars(FFractalVars);
    throw;
  }
}

TConstantEvaluator::~TConstantEvaluator() {
  // The images go before the constant allocator, since their code addresses constants that live
  // there. FFractalVars is a raw pointer and is destroyed last, after the data block that its
  // FormulaInstance points to.
  FImages.clear();
  FExecutable.reset();
  FPositionList.reset();
  FCodeGenerator.reset();
  FStorageAllocator.reset();
  FConstantAllocator.reset();
  FByteCode.reset();
  FData.reset();
  DestroyFractalVars(FFractalVars);
}

// Replaces the data block by a zeroed one; the old contents are lost, so call it only between
// runs. FFractalVars must exist already.
void TConstantEvaluator::ReplaceData(int64_t Size) {
  // Allocating whole long doubles aligns the block for them. The count is rounded up: with a
  // 16-byte long double, 20 bytes give (20 + 15) / 16 = 2 elements, which is 32 bytes.
  const auto Count = static_cast<size_t>((Size + sizeof(long double) - 1) / sizeof(long double));
  FData.reset(new long double[Count]());
  FDataSize = Size;
  // Generated code finds its data through this field, so it has to follow each new block.
  FFractalVars->FormulaInstance = FData.get();
}

// Emits a push of the constant's address in the constant allocator, not of its value, so the
// constant must stay allocated until the code has run.
void TConstantEvaluator::Push(const TConstant& Constant) {
  FByteCode->EmitPush(Constant.GetConstantType(), MakeGlobalLocation(FConstantAllocator->Allocate(Constant)));
}

std::unique_ptr<TConstant> TConstantEvaluator::EvaluateBinary(TBinaryOperator Operator,
                                                              std::unique_ptr<TConstant>& Left,
                                                              std::unique_ptr<TConstant>& Right,
                                                              TVariableType ResultType) {
  // Right goes first so that Left ends on top of the stack. Swapping the two pushes would turn 7 -
  // 2 into 2 - 7.
  Push(*Right);
  Push(*Left);
  FByteCode->EmitBinaryOperator(Operator, Left->GetConstantType(), Right->GetConstantType(), ResultType);
  std::unique_ptr<TConstant> Result = Evaluate(ResultType);
  // The operands are released only after success. When Evaluate throws, the caller still owns
  // both.
  Left.reset();
  Right.reset();
  return Result;
}

std::unique_ptr<TConstant> TConstantEvaluator::EvaluateUnary(TUnaryOperator Operator,
                                                             std::unique_ptr<TConstant>& Operand,
                                                             TVariableType ResultType) {
  Push(*Operand);
  FByteCode->EmitUnaryOperator(Operator, Operand->GetConstantType(), ResultType);
  std::unique_ptr<TConstant> Result = Evaluate(ResultType);
  Operand.reset();
  return Result;
}

std::unique_ptr<TConstant> TConstantEvaluator::EvaluateFunction(TUserFunction Function,
                                                                std::vector<std::unique_ptr<TConstant>>& Arguments,
                                                                TVariableType ResultType) {
  // The first argument's type is passed to EmitFunction below, so there must be at least one.
  if (Arguments.empty()) throw EInternalCompilerError("A function folded without arguments");
  // Pushes from last to first, the same order as in EvaluateBinary: for arguments a, b, c it
  // pushes c, b, a and leaves a on top.
  for (auto It = Arguments.rbegin(); It != Arguments.rend(); ++It) Push(**It);
  FByteCode->EmitFunction(Function, static_cast<int32_t>(Arguments.size()), Arguments[0]->GetConstantType(),
                          ResultType);
  std::unique_ptr<TConstant> Result = Evaluate(ResultType);
  for (auto& Argument : Arguments) Argument.reset();
  return Result;
}

// Completes the byte code with a pop into a temporary, then translates, links and runs it. Expects
// the operands and the operator to be in FByteCode already. The resets at the end are reached only
// on success; after an exception the byte code stays, which tells TLentEvaluator not to return
// this evaluator to the pool.
std::unique_ptr<TConstant> TConstantEvaluator::Evaluate(TVariableType ResultType) {
  const int64_t Offset = FStorageAllocator->GetOffset(FStorageAllocator->AllocateTemporary(ResultType));
  FByteCode->EmitPop(ResultType, MakeLocation(Offset, msInstanceData));
  FCodeGenerator->Translate(*FByteCode);
  TExecutableCodeAssembler* const Image = LinkedImage(FCodeGenerator->GetAssembler());
  // Checked after Translate because the generator works on the same storage allocator and may have
  // enlarged the data. The address is taken only afterwards, as ReplaceData moves the block: with
  // 32 bytes present and 48 needed, an earlier pointer would dangle.
  if (FStorageAllocator->GetDataSize() > FDataSize) ReplaceData(FStorageAllocator->GetDataSize());
  auto* Data = reinterpret_cast<uint8_t*>(FData.get());
  FStorageAllocator->InitializeData(Data, nullptr);
  std::unique_ptr<TConstant> Result;
  try {
    // In huge precision the processor's stack is emptied first, so that values left by an earlier
    // run cannot mix with this one's.
    if (FFloatConfiguration->GetPrecision() == fpHuge)
      while (THugeProcessor::CanPop(FFractalVars->Processor)) THugeProcessor::Pop(FFractalVars->Processor);
    Image->RunUnguarded(FFractalVars);
    Result = ReadResult(ResultType, FFloatConfiguration, Data + Offset);
  } catch (...) {
    // InitializeData has run by now, so it is matched by FinalizeData on the failing path as well.
    FStorageAllocator->FinalizeData(Data);
    throw;
  }
  FStorageAllocator->FinalizeData(Data);
  // The constants may be given up only now, since the code just run read them from the allocator.
  FConstantAllocator->Reset();
  FStorageAllocator->Reset(nullptr, -1);
  FByteCode->Clear();
  return Result;
}

// Wraps the routine as a callable function. The instance pointer is loaded from FFractalVars at
// each run instead of being built into the code, so a cached image still works after ReplaceData
// has moved the block.
void TConstantEvaluator::EmitImage(TExecutableCodeAssembler& Image, TRoutineAssembler* Routine) {
  Image.EmitPrologue(Routine->GetUsedRegisters(), Routine->GetFrameSize());
  Image.EmitLoadInstance(static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)));
  Image.AppendCode(Routine);
  Image.EmitEpilogue();
  Image.EmitReturn();
}

// Returns an image owned by the evaluator. A cached one lives as long as the evaluator; the shared
// FExecutable is valid only until the next call that has to rebuild it.
TExecutableCodeAssembler* TConstantEvaluator::LinkedImage(TRoutineAssembler* Routine) {
  // The key holds everything the image is made of: the routine's code, its
  // frame and registers (the prologue) and its references. Constants come
  // from the constant allocator, whose segments stay in place over its
  // Reset, so a repeated operation translates to the same bytes. References
  // that a link context resolves are not keyed: such an image is made anew.
  std::string Key;
  const TExternalRefList& Refs = *Routine->GetExternalRefs();
  bool Cacheable = true;
  auto Append = [&Key](const void* Bytes, size_t Size) { Key.append(static_cast<const char*>(Bytes), Size); };
  const int32_t Frame = Routine->GetFrameSize();
  Append(&Frame, sizeof(Frame));
  // One byte for each possible register number, 0 to 255. With the 4-byte frame size before them,
  // the references start at byte 260 of the key.
  for (int32_t R = 0; R < 256; ++R) Key.push_back(Routine->GetUsedRegisters().Contains(static_cast<uint8_t>(R)) ? 1 : 0);
  for (int32_t I = 0; I < Refs.GetCount(); ++I) {
    const TExternalRef Ref = Refs.GetRef(I);
    if (Ref.RefType != erGlobalFunction) Cacheable = false;
    Append(&Ref.Position, sizeof(Ref.Position));
    Append(&Ref.Target, sizeof(Ref.Target));
  }
  const int32_t Length = Routine->GetLength();
  Append(Routine->GetCode(), static_cast<size_t>(Length));
  if (Cacheable) {
    if (const auto Found = FImages.find(Key); Found != FImages.end()) return Found->second.get();
    // Nothing is evicted. Once the cache is full, known operations are still found above, while
    // new ones are linked into FExecutable each time.
    if (FImages.size() < MaxCachedImages) {
      std::unique_ptr<TExecutableCodeAssembler> Image = GetExecutableCodeAssemblerClass()->Create(FFloatConfiguration);
      EmitImage(*Image, Routine);
      // Called before the image enters the map, so an image whose GetCode throws is never cached.
      Image->GetCode();
      return FImages.emplace(std::move(Key), std::move(Image)).first->second.get();
    }
  }
  FExecutable->Reset();
  EmitImage(*FExecutable, Routine);
  return FExecutable.get();
}

namespace {

// An evaluator of the pool with the configuration it was made for: its
// constants keep their addresses from one generation to the next, so the
// images it linked for one generation serve the next.
struct TPooledEntry {
  const TPlatformCodeGeneratorClass* GeneratorClass = nullptr;
  const TExecutableCodeAssemblerClass* ImageClass = nullptr;
  std::unique_ptr<TFloatConfiguration> Configuration;
  std::unique_ptr<TConstantEvaluator> Evaluator;

  TPooledEntry() = default;
  // The destructor declared below suppresses the implicit moves, and the unique pointers rule out
  // copies, so the vector needs these.
  TPooledEntry(TPooledEntry&&) = default;
  // Assign only to an entry that has been moved from. Members are assigned in declaration order,
  // so a full target would lose its configuration before the evaluator that refers to it.
  TPooledEntry& operator=(TPooledEntry&&) = default;
  // The evaluator refers to the configuration: it goes first.
  ~TPooledEntry() { Evaluator.reset(); }

  // Digits matter only in huge precision: two fpDouble configurations match whatever their digits,
  // while fpHuge with 50 and with 60 digits do not. Must not be called on an entry that has been
  // moved from, as its Configuration is null.
  bool Fits(const TPlatformCodeGeneratorClass* Generator, const TExecutableCodeAssemblerClass* Image,
            const TFloatConfiguration& Wanted) const {
    return GeneratorClass == Generator && ImageClass == Image &&
           Configuration->GetPrecision() == Wanted.GetPrecision() &&
           (Wanted.GetPrecision() != fpHuge || Configuration->GetDigits() == Wanted.GetDigits());
  }
};

// The idle evaluators between generations, any thread. Bounded: an
// evaluator given back to a full pool is freed.
class TEvaluatorPool {
public:
  // The idle evaluators go at the end of the program before any module
  // object is freed: freeing them reaches the live images, the error manager
  // and the arbitrary-precision unit.
  TEvaluatorPool() { AddExitProc(&FreeIdle); }

  TPooledEntry Take(const TFloatConfiguration& Wanted) {
    const TPlatformCodeGeneratorClass* Generator = GetPlatformCodeGeneratorClass();
    const TExecutableCodeAssemblerClass* Image = GetExecutableCodeAssemblerClass();
    {
      // The one given back last first: its images are the likeliest to
      // serve the operations of the next generation.
      std::lock_guard Guard(FLock);
      for (size_t I = FIdle.size(); I-- > 0;)
        if (FIdle[I].Fits(Generator, Image, Wanted)) {
          TPooledEntry Entry = std::move(FIdle[I]);
          FIdle.erase(FIdle.begin() + static_cast<std::ptrdiff_t>(I));
          return Entry;
        }
    }
    // Built outside the lock, so other threads can take and give meanwhile. The evaluator gets a
    // configuration of its own, because it may stay in the pool longer than the caller's Wanted
    // exists.
    TPooledEntry Entry;
    Entry.GeneratorClass = Generator;
    Entry.ImageClass = Image;
    Entry.Configuration = std::make_unique<TFloatConfiguration>();
    Entry.Configuration->SetPrecision(Wanted.GetPrecision());
    Entry.Configuration->SetDigits(Wanted.GetDigits());
    Entry.Evaluator = std::make_unique<TConstantEvaluator>(Entry.Configuration.get());
    return Entry;
  }

  // Entry is a parameter, so when 8 are idle already it is freed after Guard has released the
  // lock.
  void Give(TPooledEntry Entry) {
    std::lock_guard Guard(FLock);
    if (FIdle.size() < MaxIdle) FIdle.push_back(std::move(Entry));
  }

private:
  static void FreeIdle();

  static constexpr size_t MaxIdle = 8;
  std::mutex FLock;
  std::vector<TPooledEntry> FIdle;
};

TEvaluatorPool& EvaluatorPool() { return GetModuleObject<TEvaluatorPool>(); }

void TEvaluatorPool::FreeIdle() {
  TEvaluatorPool& Pool = EvaluatorPool();
  // Declared outside the locked block, so the evaluators are destroyed after the lock has been
  // left and the pool itself is already empty.
  std::vector<TPooledEntry> Idle;
  {
    std::lock_guard Guard(Pool.FLock);
    Idle.swap(Pool.FIdle);
  }
}

// Lends a pooled evaluator to one generation and gives it back after; one
// that failed (code or operands left in it) is freed instead.
class TLentEvaluator : public IConstantEvaluator {
public:
  explicit TLentEvaluator(TPooledEntry Entry) : FEntry(std::move(Entry)) {}
  // Evaluate clears the byte code as its last step, so an empty list means that the last
  // evaluation finished or that none was made. Otherwise FEntry is destroyed here together with
  // its evaluator.
  ~TLentEvaluator() override {
    if (FEntry.Evaluator->GetByteCode()->GetCount() == 0) EvaluatorPool().Give(std::move(FEntry));
  }
  TLentEvaluator(const TLentEvaluator&) = delete;
  TLentEvaluator& operator=(const TLentEvaluator&) = delete;

  std::unique_ptr<TConstant> EvaluateBinary(TBinaryOperator Operator, std::unique_ptr<TConstant>& Left,
                                            std::unique_ptr<TConstant>& Right, TVariableType ResultType) override {
    return FEntry.Evaluator->EvaluateBinary(Operator, Left, Right, ResultType);
  }
  std::unique_ptr<TConstant> EvaluateUnary(TUnaryOperator Operator, std::unique_ptr<TConstant>& Operand,
                                           TVariableType ResultType) override {
    return FEntry.Evaluator->EvaluateUnary(Operator, Operand, ResultType);
  }
  std::unique_ptr<TConstant> EvaluateFunction(TUserFunction Function, std::vector<std::unique_ptr<TConstant>>& Arguments,
                                              TVariableType ResultType) override {
    return FEntry.Evaluator->EvaluateFunction(Function, Arguments, ResultType);
  }

private:
  TPooledEntry FEntry;
};

}  // namespace

// Returns null when the platform cannot generate or link code, so callers must check.
// Configuration is only read to pick or build a matching evaluator and is not kept.
std::unique_ptr<IConstantEvaluator> MakeConstantEvaluator(TFloatConfiguration* Configuration) {
  const TPlatformCodeGeneratorClass* GeneratorClass = GetPlatformCodeGeneratorClass();
  const TExecutableCodeAssemblerClass* ImageClass = GetExecutableCodeAssemblerClass();
  if (GeneratorClass == nullptr || GeneratorClass->Create == nullptr || ImageClass == nullptr ||
      ImageClass->Create == nullptr)
    return nullptr;
  return std::make_unique<TLentEvaluator>(EvaluatorPool().Take(*Configuration));
}

// Returns the maker that was replaced, so a caller can restore it with a second call.
TConstantEvaluatorMaker SetConstantEvaluatorMaker(TConstantEvaluatorMaker Maker) {
  const TConstantEvaluatorMaker Previous = InstalledMaker();
  InstalledMaker() = Maker;
  return Previous;
}

TConstantEvaluatorMaker GetConstantEvaluatorMaker() { return InstalledMaker(); }
