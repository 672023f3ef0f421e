/*
 * Supplies the x86-64 code of a built-in class. The constructor lays out the fields in a storage
 * allocator and creates an executable image; the Emit methods pass their requests on to that
 * image, and the constructor and destructor routines are both emitted against the one field
 * layout. A maker function wraps the class, and an initialiser at start-up installs that maker
 * unless another one is already there.
 */
#include "compiler/CompX86SystemClasses.h"

#include "compiler/CompExecutable.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompStorage.h"
#include "compiler/CompX86Executable.h"

TX86SystemClassCode::TX86SystemClassCode(TFloatConfiguration* FloatConfiguration, TVariableList* Variables)
    : FFloatConfiguration(FloatConfiguration) {
  if (FloatConfiguration == nullptr)
    throw EInternalCompilerError("The code of a built-in class needs a float configuration");
  FStorageAllocator = std::make_unique<TStorageAllocator>(FloatConfiguration);
  FStorageAllocator->Reset(Variables, -1);
  const TExecutableCodeAssemblerClass* ImageClass = GetExecutableCodeAssemblerClass();
  // A class without a Create function and a Create that answers null both leave FImage empty, so
  // the one test below catches both and the Emit methods can use FImage unchecked.
  if (ImageClass->Create != nullptr) FImage = ImageClass->Create(FloatConfiguration);
  if (!FImage) throw EInternalCompilerError("No executable image is installed for built-in classes");
}

TX86SystemClassCode::~TX86SystemClassCode() = default;

// Answers 0, 1 or 2 in the order double, extended, huge, and -1 for any other precision, so a
// caller must test before indexing with it.
int32_t TX86SystemClassCode::GetPrecisionIndex() {
  switch (FFloatConfiguration->GetPrecision()) {
    case fpDouble:
      return 0;
    case fpExtended:
      return 1;
    case fpHuge:
      return 2;
  }
  return -1;
}

int32_t TX86SystemClassCode::EmitNativeThunk(TNativeRoutine Routine, TFunctionDeclaration* Method,
                                             ICodeLinkContext* Context) {
  // The native routine receives the context as the interface it declares.
  return FImage->EmitNativeThunk(Routine, Method, static_cast<void*>(Context));
}

int32_t TX86SystemClassCode::EmitConstructorRoutine(void* MethodTable) {
  return FImage->EmitConstructorRoutine(FStorageAllocator.get(), MethodTable);
}

int32_t TX86SystemClassCode::EmitDestructorRoutine(TFunctionDeclaration* Destructor) {
  return FImage->EmitDestructorRoutine(FStorageAllocator.get(), Destructor);
}

uint8_t* TX86SystemClassCode::GetCode() { return FImage->GetCode(); }

void TX86SystemClassCode::PatchCall(uint8_t* Code, int32_t Position, const void* Target, uint8_t* Stub) {
  X86PatchCall(Code, Position, const_cast<void*>(Target), Stub);
}

std::unique_ptr<ISystemClassCode> MakeX86SystemClassCode(TFloatConfiguration* FloatConfiguration,
                                                         TVariableList* Variables) {
  return std::make_unique<TX86SystemClassCode>(FloatConfiguration, Variables);
}

bool RegisterX86SystemClassCode() {
  // The setter answers the maker it replaced, so the test comes after the swap and a former maker
  // is put back. A second call receives this same maker and restores it, which makes repeated
  // registration harmless.
  const TSystemClassCodeMaker Previous = SetSystemClassCodeMaker(&MakeX86SystemClassCode);
  // A maker installed before (a test's) stays.
  if (Previous != nullptr) SetSystemClassCodeMaker(Previous);
  return true;
}

namespace {

[[maybe_unused]] const bool X86SystemClassesRegisteredAtStartUp = RegisterX86SystemClassCode();

}  // namespace
